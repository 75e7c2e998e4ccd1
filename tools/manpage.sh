#!/usr/bin/env bash
# Writes the manual page of tamberlo-cli from its own --help texts, so that
# the two cannot disagree. Options become roff's tagged paragraphs, which
# man fills to the reader's width; nothing is laid out wider than 80
# columns.
#   bash tools/manpage.sh PATH/TO/tamberlo-cli OUTPUT.1 DATE
set -euo pipefail
cli=$1
output=$2
date=$3

# Roff: backslashes, minus signs, and lines that would read as requests.
roff() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }

# A --help text (already through roff) as roff: each option a tagged
# paragraph, its name bold; a heading ("Options:") a subsection; other
# lines paragraphs. The usage line is left to the synopsis.
help_to_roff() {
  awk '
    /^Usage:/ { next }
    /^$/ { next }
    /^[A-Z][A-Za-z ]*:$/ { print ".SS " substr($0, 1, length($0) - 1); next }
    /^                              / { sub(/^ +/, ""); print; next }
    /^  [^ ]/ {
      line = substr($0, 3)
      at = match(line, /  +/)
      name = at ? substr(line, 1, at - 1) : line
      print ".TP"
      print "\\fB" name "\\fR"
      if (at) print substr(line, at + RLENGTH)
      next
    }
    { print ".PP"; print }
  '
}

version=$("$cli" --version)
subcommands=$("$cli" --list-subcommands)
[[ -n $subcommands ]] || { echo "$cli --list-subcommands lists none" >&2; exit 1; }
{
  echo ".TH TAMBERLO-CLI 1 \"$date\" \"tamberlo-cli $version\" \"User Commands\""
  # Option names are never hyphenated, nor lines stretched to the margin.
  echo ".nh"
  echo ".ad l"
  echo ".SH NAME"
  echo "tamberlo-cli \\- build voice bank archives for small playback devices"
  echo ".SH SYNOPSIS"
  # Each subcommand's usage a paragraph, its words filled by man to the
  # reader's width: a line that names the program begins one.
  { "$cli" 2>&1 || true; } | sed -n '/^usage:/,/^Run /p' | sed -e '$d' -e 's/^usage: //' -e 's/^ *//' | roff |
    awk '/^tamberlo\\-cli / { if (entry != "") print ".PP\n" entry; entry = $0; next } { entry = entry " " $0 }
         END { if (entry != "") print ".PP\n" entry }'
  echo ".SH DESCRIPTION"
  "$cli" --help | sed -n '1p' | roff
  echo ".PP"
  echo "Run \\fBtamberlo\\-cli\\fR \\fISUBCOMMAND\\fR \\fB\\-\\-help\\fR for one subcommand's options."
  echo ".SH OPTIONS"
  "$cli" --help | sed -n '/^Options:/,/^Subcommands:/p' | sed -e '1d' -e '$d' | roff | help_to_roff
  for sub in $subcommands; do
    echo ".SH \"$(echo "$sub" | tr a-z A-Z)\""
    "$cli" "$sub" --help | roff | help_to_roff
  done
  cat <<'ROFF'
.SH EXIT STATUS
.TP
0
Done.
.TP
1
Failed: nothing was written. \fBstatus\fR also exits 1 when a prompt is left
to do, \fBdiff\fR when the banks differ.
.TP
2
Wrong usage: a value that is not a number or lies outside its range, a
missing file, an unknown subcommand or option.
.PP
\fBplay\fR stopped by Ctrl\-C ends as interrupted: killed by SIGINT, which a
shell shows as status 130.
.SH ENVIRONMENT
.TP
.B PULSE_SERVER
The sound server \fBplay\fR plays on, as for every PulseAudio client.
.TP
.B LC_ALL, LC_CTYPE
Names are taken as the system holds them whatever the locale; the gain
always uses "." as its decimal separator.
.SH FILES
.TP
.B Record\-wav.txt
The ordered listing \fBscan\fR and \fBpack\fR write into the current folder.
.TP
.I FILE\fB.tb
A voice bank archive: a 16\-byte header, an index of 256 entries and the
samples.
.TP
.B .tamberlo\-\fIPID\fB\-\fIRANDOM\fB.part
A save's hidden file while it replaces an earlier one; a kill no program can
see may leave it, and the next save into that folder removes it.
.SH EXAMPLES
.nf
tamberlo\-cli pack recordings/ \-o bank.tb \-\-language english \-\-gain 1.5
tamberlo\-cli pack studio/ \-o bank.tb \-\-rate 8000 \-\-trim \-\-loudness \-18
tamberlo\-cli inspect bank.tb \-\-json
tamberlo\-cli build prompts.csv \-o english.tb \-\-language english \e
    \-\-header prompts.h
tamberlo\-cli status prompts.csv
tamberlo\-cli play bank.tb 7
.fi
.SH SEE ALSO
tamberlo(1) is the window for the same work; /usr/share/doc/tamberlo/README.md
ROFF
} > "$output"
