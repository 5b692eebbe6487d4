#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, but only those that are missing,
# so a second run costs nothing. Works as root or through sudo.
set -euo pipefail

PKGS=(build-essential cmake pkg-config git
      qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6opengl6-dev libgl-dev
      libssl-dev zlib1g-dev nlohmann-json3-dev libsqlite3-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      sqlite3 zip unzip python3 openssl
      fonts-liberation pxlib-dev poppler-utils libxml2-utils xvfb xauth)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installiere fehlende Pakete: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Google's Firestore emulator for the cloud client's tests (it brings its Java). It comes from
# Google's package source, which not every machine has: when apt cannot find it, setup goes on
# and the Firestore emulator tests fail (they are never skipped).
OPTIONAL_PKGS=(google-cloud-cli-firestore-emulator)
for p in "${OPTIONAL_PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    echo "Installiere optionales Paket: $p"
    SUDO=""
    if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    if ! $SUDO apt-get install -y -q --no-install-recommends "$p"; then
      echo "Warnung: $p ist nicht installierbar; die Tests gegen den Firestore-Emulator werden fehlschlagen." >&2
    fi
  fi
done
