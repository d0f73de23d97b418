#!/bin/sh
# A sweep's shards as a Slurm array job on a one-node cluster that this test brings up in a
# scratch folder: munged, slurmctld -D and slurmd -D as its own processes, with their
# configuration, key, state and sockets in the folder, stopped by process id at the end. The
# parts, joined under one header, must be byte for byte the sweep run in one piece. Where the
# machine cannot start the daemons (no slurm-wlm or munge, no root), it says so in one line and
# skips (exit 77).
# Usage: slurm_sweep.sh BLOCKRUN
set -eu
blockrun=$1
skip() {
    echo "skipped: $*"
    exit 77
}
for program in munged mungekey slurmctld slurmd sbatch squeue; do
    command -v "$program" >/dev/null || skip "no $program (tools/setup.sh installs slurm-wlm and munge)"
done
[ "$(id -u)" -eq 0 ] || skip "slurmd must run as root to start jobs"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-slurm.XXXXXX")
pids=
stop() {
    for pid in $pids; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $pids; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap stop EXIT
trap 'exit 1' INT TERM

# A free TCP port for each daemon, chosen by the kernel.
port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
host=$(hostname -s)
mkdir -p "$scratch/state" "$scratch/spool" "$scratch/out"
mungekey --create --keyfile="$scratch/munge.key"
munged --foreground --force --key-file="$scratch/munge.key" --socket="$scratch/munge.socket" \
    --pid-file="$scratch/munged.pid" --log-file="$scratch/munged.log" --seed-file="$scratch/munged.seed" \
    2>>"$scratch/munged.log" &
pids="$pids $!"

cat >"$scratch/slurm.conf" <<CONF
ClusterName=kestrel-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$(port)
SlurmdPort=$(port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$scratch/munge.socket
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
NodeName=$host NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$scratch/slurm.conf"

tries=0
until [ -S "$scratch/munge.socket" ]; do
    tries=$((tries + 1))
    [ $tries -le 50 ] || skip "munged did not start: $(tail -n 1 "$scratch/munged.log")"
    sleep 0.1
done
slurmctld -D -i >>"$scratch/slurmctld.log" 2>&1 &
pids="$pids $!"
slurmd -D >>"$scratch/slurmd.log" 2>&1 &
pids="$pids $!"
tries=0
until sinfo -h -o %T 2>/dev/null | grep -qx idle; do
    tries=$((tries + 1))
    [ $tries -le 100 ] || skip "the cluster did not come up: $(tail -n 1 "$scratch/slurmd.log")"
    sleep 0.1
done

sweep="loop --controller threeterm --plant runsum --controller-set Kd=0 --param-order host --stop-time 5"
sweep="$sweep --sweep Kp=0.1:1:0.1 --sweep Ki=0.1:1:0.1 --jobs 1"
# shellcheck disable=SC2086 # the words of the sweep
"$blockrun" $sweep --output-file "$scratch/whole.csv"
cat >"$scratch/sweep.sh" <<JOB
#!/bin/sh
exec "$blockrun" $sweep --shard "\$SLURM_ARRAY_TASK_ID/4" --output-file "$scratch/out/part\$SLURM_ARRAY_TASK_ID.csv"
JOB
job=$(sbatch --parsable --array=1-4 --output="$scratch/out/%a.log" --chdir="$scratch" "$scratch/sweep.sh")
tries=0
while squeue -h -j "$job" 2>/dev/null | grep -q .; do
    tries=$((tries + 1))
    [ $tries -le 600 ] || { echo "the array job $job did not finish"; exit 1; }
    sleep 0.1
done
{
    head -n 1 "$scratch/out/part1.csv"
    for k in 1 2 3 4; do
        tail -n +2 "$scratch/out/part$k.csv"
    done
} >"$scratch/joined.csv" || { cat "$scratch"/out/*.log; exit 1; }
cmp "$scratch/whole.csv" "$scratch/joined.csv"
echo "4 shards as Slurm array job $job: joined, the same bytes as the sweep in one piece"
