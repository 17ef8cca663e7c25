@ECHO OFF
REM VELKOR.BAT - runs Velkor from its own directory and says how the run
REM ended. Set the drive line and the CD to the drive and directory that
REM hold VELKOR-W32.EXE and Velkor.cfg. When the run does not end with 0,
REM VELKOR-CHECK-W32 writes what it finds in the setup to CHECK.TXT there.
REM
REM IF ERRORLEVEL n is true for exit code n or more, so the tests go from
REM the highest code down.
REM
REM VELKOR-CHECK-W32 first says what a run would do; its exit codes:
REM 3 UNKNOWN (no verdict: a wrong command line, or its report could
REM not be written), 2 CRITICAL (the run would stop), 1 WARNING
REM (something looks wrong), 0 OK.

C:
CD \VELKOR
IF NOT EXIST VELKOR-W32.EXE GOTO NOPROGRAM
VELKOR-W32
IF ERRORLEVEL 255 GOTO STOPPED
IF ERRORLEVEL 2 GOTO RUNERROR
IF ERRORLEVEL 1 GOTO SETTINGS
ECHO Velkor: the run went through.
GOTO END

:STOPPED
ECHO Velkor stopped (exit code 255): see the lines above and the log file.
GOTO CHECK

:RUNERROR
ECHO Velkor ended with a run-time error: look at \_ERROR!_.DP$, in the
ECHO root directory of the drive that holds VELKOR-W32.EXE.
GOTO CHECK

:SETTINGS
ECHO Velkor found errors in Velkor.cfg (exit code 1): nothing was changed.

:CHECK
VELKOR-CHECK-W32 >CHECK.TXT
ECHO What VELKOR-CHECK-W32 says of the setup is in CHECK.TXT.
GOTO END

:NOPROGRAM
ECHO Velkor: no VELKOR-W32.EXE here. Set the drive line and the CD of
ECHO VELKOR.BAT to the drive and directory that hold it.

:END
