#!/usr/bin/env bash
# Draws the game's art into gfx/ with tools/generate_art.py, after installing
# the Debian packages it needs when they are missing.
#
#   tools/generate-art.sh            rewrites the files under gfx/
#   tools/generate-art.sh --check    draws into a temporary folder and fails
#                                    unless every file equals the one in gfx/
#   tools/generate-art.sh --preview  also renders the maps with players on
#                                    them to /tmp/skarvo-preview
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian's interpreter, which sees python3-pil; another python3 earlier on
# PATH (a pyenv one, say) would not.
python=/usr/bin/python3
packages=(python3 python3-pil xfonts-base)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

case "${1:-}" in
  --check)
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    "$python" tools/generate_art.py "$scratch" >/dev/null
    status=0
    for file in "$scratch"/*; do
      name=$(basename "$file")
      if cmp -s "$file" "gfx/$name"; then
        echo "same: gfx/$name"
      else
        echo "DIFFERENT: gfx/$name"
        status=1
      fi
    done
    exit $status
    ;;
  --preview)
    "$python" tools/generate_art.py
    "$python" tools/render_preview.py
    ;;
  "")
    "$python" tools/generate_art.py
    ;;
  *)
    echo "usage: $0 [--check | --preview]" >&2
    exit 2
    ;;
esac
