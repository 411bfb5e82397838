#!/usr/bin/env bash
# Runs Tessaro against the reference home server with a demo project.
set -euo pipefail
cd "$(dirname "$0")"
echo "run.sh: Tessaro's main window and the reference home server are not built yet;"
echo "        this command starts them once they are. For now ./test.sh builds and tests what exists."
exit 1
