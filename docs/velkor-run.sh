#!/bin/sh
# velkor-run.sh - runs Velkor for a tosser kept for a DOS emulator, and says how the run ended.
# Set FIDO to the directory the emulator shows as drive C:, and VELKOR to the directory in it
# that holds velkor-dpmi (or a link to the installed one) and Velkor.cfg. When the run does not
# end with 0, velkor-check's report on the setup goes to check.txt beside the program.
FIDO=/home/fido/dos
VELKOR=$FIDO/velkor

export VELKOR_DRIVES="C=$FIDO"
"$VELKOR/velkor-dpmi"
code=$?
if [ $code -ne 0 ]; then
    "$VELKOR/velkor-check-dpmi" >"$VELKOR/check.txt" 2>&1
    echo "What velkor-check says of the setup is in $VELKOR/check.txt."
fi
case $code in
0)   echo 'Velkor: the run went through.' ;;
1)   echo 'Velkor found errors in Velkor.cfg: nothing was changed.' ;;
255) echo 'Velkor stopped: see the lines above and the log file.' ;;
*)   echo "Velkor ended with run-time error $code: look at $FIDO/_error!_.dp\$" ;;
esac
exit $code
