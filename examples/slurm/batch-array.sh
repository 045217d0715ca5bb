#!/bin/bash
# One task of a job array: the shard K/N of the library, K = SLURM_ARRAY_TASK_ID,
# N = SLURM_ARRAY_TASK_COUNT, minimised on the task's cores. Run from the workspace folder
# (its IMPORT.TAB, parameter tables and settings are the batch's), with
#   INPUT    the library (SDF, MOL2 or SMILES), as the tasks' machines see it
#   PARTS    the folder for the parts (default: parts), on a file system all tasks share
#   PCHOST   the pchost to run (default: pchost on the PATH)
# submit.sh submits it with the merge step after it; by hand:
#   sbatch --array=0-7 --export=ALL,INPUT=library.smi examples/slurm/batch-array.sh
# --resume lets a task that was requeued (a node lost, a preemption) go on where it was.
#SBATCH --job-name=pchost-batch
#SBATCH --array=0-3
#SBATCH --cpus-per-task=2
#SBATCH --output=slurm-%A_%a.out
set -euo pipefail
: "${INPUT:?set INPUT to the library to minimise}"
parts=${PARTS:-parts}
pchost=${PCHOST:-pchost}
k=${SLURM_ARRAY_TASK_ID:?not started as a task of a job array}
n=${SLURM_ARRAY_TASK_COUNT:?not started as a task of a job array}
mkdir -p "$parts"
exec "$pchost" batch "$INPUT" "$parts/part-$k.sdf" --shard "$k/$n" \
  --jobs "${SLURM_CPUS_PER_TASK:-1}" --log "$parts/part-$k.tsv" --resume
