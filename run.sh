#!/usr/bin/env bash
# Installs what is missing, builds, and starts Horalog on its default database folder.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
./scripts/build.sh
exec "${HORALOG_BUILD_DIR:-build}/bin/Horalog" "$@"
