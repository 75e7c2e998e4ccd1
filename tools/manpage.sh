#!/usr/bin/env bash
# Writes the manual page of tamberlo-cli from its own --help texts, so that
# the two cannot disagree.
#   bash tools/manpage.sh PATH/TO/tamberlo-cli OUTPUT.1 DATE
set -euo pipefail
cli=$1
output=$2
date=$3

# Roff: backslashes, minus signs, and lines that would read as requests.
roff() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }

version=$("$cli" --version)
{
  echo ".TH TAMBERLO-CLI 1 \"$date\" \"tamberlo-cli $version\" \"User Commands\""
  echo ".SH NAME"
  echo "tamberlo-cli \\- build voice bank archives for small playback devices"
  echo ".SH SYNOPSIS"
  echo ".nf"
  { "$cli" 2>&1 || true; } | sed -n '/^usage:/,/^Run /p' | sed -e '$d' -e 's/^usage: //' -e 's/^       //' | roff
  echo ".fi"
  echo ".SH DESCRIPTION"
  "$cli" --help | sed -n '1p' | roff
  echo ".PP"
  "$cli" --help | sed -n '/^Exit status:/p' | roff
  echo ".SH OPTIONS"
  echo ".nf"
  "$cli" --help | sed -n '/^Options:/,/^Subcommands:/p' | sed -e '1d' -e '$d' | roff
  echo ".fi"
  # The subcommands as the program's own --help lists them.
  subcommands=$("$cli" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
  [[ -n $subcommands ]] || { echo "$cli --help lists no subcommands" >&2; exit 1; }
  for sub in $subcommands; do
    echo ".SH \"$(echo "$sub" | tr a-z A-Z)\""
    echo ".nf"
    "$cli" "$sub" --help | roff
    echo ".fi"
  done
  echo ".SH SEE ALSO"
  echo "tamberlo(1) is the window for the same work; /usr/share/doc/tamberlo/README.md"
} > "$output"
