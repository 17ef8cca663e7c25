@ECHO OFF
REM VELKOR.BAT - runs Velkor from its own directory and says how the run
REM ended. Set the drive line and the CD to the drive and directory that
REM hold VELKOR-W32.EXE and Velkor.cfg.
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
VELKOR-W32
IF ERRORLEVEL 255 GOTO STOPPED
IF ERRORLEVEL 2 GOTO RUNERROR
IF ERRORLEVEL 1 GOTO SETTINGS
ECHO Velkor: the run went through.
GOTO END

:STOPPED
ECHO Velkor stopped (exit code 255): see the lines above and the log file.
GOTO END

:RUNERROR
ECHO Velkor ended with a run-time error: look at \_ERROR!_.DP$, in the
ECHO root directory of the drive that holds VELKOR-W32.EXE.
GOTO END

:SETTINGS
ECHO Velkor found errors in Velkor.cfg (exit code 1): nothing was changed.

:END
