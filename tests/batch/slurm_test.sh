#!/bin/bash
# A real single-node Slurm, started here for this test alone: munged (as the munge user,
# its own socket) and slurmctld and slurmd (state, spool, pid and log files in a folder of
# the test's own, no cgroup, accounting or systemd), then examples/slurm/submit.sh over
# the first molecules of the public library, and the merged file checked against a
# one-machine `pchost batch` of the same library. The daemons are stopped by their pid
# files at the end, failed or not. Exit 77 (skipped) says why when Slurm cannot run here.
#   tests/batch/slurm_test.sh PCHOST SOURCE_DIR
set -uo pipefail
pchost=$1
src=$2
skip() { echo "SKIPPED: $*"; exit 77; }
for tool in munged slurmctld slurmd sbatch scontrol squeue runuser python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (slurm-wlm, munge)"
done
[ "$(id -u)" = 0 ] || skip "the daemons are started as root and munge; this user is $(id -un)"
id munge >/dev/null 2>&1 || skip "there is no munge user"
[ -r /etc/munge/munge.key ] || skip "there is no /etc/munge/munge.key"

dir=$(mktemp -d /tmp/pc-slurm.XXXXXX)
chmod 755 "$dir"
stop() {
  for p in "$dir"/slurmd.pid "$dir"/slurmctld.pid "$dir"/munge/munged.pid; do
    [ -s "$p" ] && kill "$(cat "$p")" 2>/dev/null
  done
  for p in "$dir"/slurmd.pid "$dir"/slurmctld.pid "$dir"/munge/munged.pid; do
    for _ in $(seq 50); do
      [ -s "$p" ] && kill -0 "$(cat "$p")" 2>/dev/null || break
      sleep 0.1
    done
  done
  rm -rf "$dir"
}
trap stop EXIT
fail() {
  echo "FAILED: $*"
  for f in "$dir"/*.log "$dir"/work/slurm-*.out; do
    [ -f "$f" ] && { echo "--- $f"; tail -n 20 "$f"; }
  done
  exit 1
}

# munged, on a socket of its own.
mkdir -p "$dir/munge" && chown munge:munge "$dir/munge" && chmod 755 "$dir/munge"
socket=$dir/munge/munge.socket
runuser -u munge -- munged --socket="$socket" --pid-file="$dir/munge/munged.pid" \
  --log-file="$dir/munge/munged.log" --seed-file="$dir/munge/munged.seed" \
  --key-file=/etc/munge/munge.key || skip "munged does not start: $(tail -n 3 "$dir/munge/munged.log" 2>/dev/null)"
for _ in $(seq 50); do [ -S "$socket" ] && break; sleep 0.1; done
munge -S "$socket" -n | unmunge -S "$socket" >/dev/null || skip "munge does not answer on $socket"

# Two free ports for the daemons.
read -r port1 port2 < <(python3 -c 'import socket
s=[socket.socket() for _ in range(2)]
[x.bind(("127.0.0.1",0)) for x in s]
print(*[x.getsockname()[1] for x in s])')
host=$(hostname)
mkdir -p "$dir/state" "$dir/spool" "$dir/work"
export SLURM_CONF=$dir/slurm.conf
cat > "$SLURM_CONF" <<CONF
ClusterName=pctest
SlurmctldHost=$host
SlurmctldPort=$port1
SlurmdPort=$port2
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
MinJobAge=600
SchedulerParameters=batch_sched_delay=0,sched_min_interval=0
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
NodeName=$host CPUs=$(nproc) State=UNKNOWN
PartitionName=pctest Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -f "$SLURM_CONF" || skip "slurmctld does not start: $(tail -n 3 "$dir/slurmctld.log")"
slurmd -f "$SLURM_CONF" || skip "slurmd does not start: $(tail -n 3 "$dir/slurmd.log")"
up=0
for _ in $(seq 100); do
  state=$(sinfo -h -o %T 2>/dev/null | head -n 1)
  case "$state" in idle*|mix*|alloc*) up=1; break ;; esac
  sleep 0.1
done
[ "$up" = 1 ] || skip "the node does not come up (state '${state:-none}'): $(tail -n 3 "$dir/slurmd.log")"

# A workspace folder and the first 40 molecules of the public library.
cd "$dir/work" || fail "no work folder"
"$pchost" init . >/dev/null || fail "pchost init"
grep -v '^#' "$src/bench/library/amides.smi" | head -n 40 > lib.smi
"$pchost" batch lib.smi one.sdf --jobs 2 2>/dev/null >/dev/null || fail "the one-machine run"
ids=$(TASKS=4 CPUS=1 PCHOST=$pchost bash "$src/examples/slurm/submit.sh" lib.smi merged.sdf) \
  || fail "sbatch: $ids"
array=$(echo "$ids" | awk '/^array/ {print $2}')
merge=$(echo "$ids" | awk '/^merge/ {print $2}')
[ -n "$array" ] && [ -n "$merge" ] || fail "no job ids from submit.sh: $ids"

# Wait for the merge job to end (scontrol keeps ended jobs for MinJobAge).
for _ in $(seq 600); do
  mstate=$(scontrol show job "$merge" 2>/dev/null | grep -o 'JobState=[A-Z_]*' | head -n 1)
  case "$mstate" in
    *COMPLETED|*FAILED|*CANCELLED|*TIMEOUT|*NODE_FAIL|*OUT_OF_MEMORY) break ;;
  esac
  sleep 0.1
done
# Every task of the array ended well, and the merge step.
tasks=$(scontrol show job "$array" 2>/dev/null | grep -c 'JobState=COMPLETED')
[ "$tasks" = 4 ] || fail "$tasks of 4 array tasks completed: $(scontrol show job "$array" | grep -o 'JobState=[A-Z_]* Reason=[^ ]*' | sort | uniq -c)"
case "$mstate" in *COMPLETED) ;; *) fail "the merge job ended as ${mstate:-unknown}" ;; esac
grep -q 'ExitCode=0:0' <(scontrol show job "$merge") || fail "the merge job's exit code"
for k in 0 1 2 3; do
  [ -s "parts/part-$k.sdf" ] || fail "the part of task $k is missing"
done
cmp -s merged.sdf one.sdf || fail "the merged file differs from the one-machine run"
[ "$(grep -c '^\$\$\$\$' merged.sdf)" = 40 ] || fail "the merged file does not hold 40 records"
[ "$(tail -n +2 merged.tsv | wc -l)" = 40 ] || fail "the merged log does not hold 40 lines"
echo "Slurm array of 4 tasks over 40 molecules, merged: the same as the one-machine run"
