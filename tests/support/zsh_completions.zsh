#!/usr/bin/env zsh
# Prints what zsh's completion system offers for a command line, one match a line: as a
# person at a terminal would get them, with the completion function in COMPLETION_DIR loaded
# by compinit, the line typed into an interactive zsh on a pseudo-terminal (zsh/zpty) and
# completed with a tab. Each match that the completion adds is recorded as it is added.
#
#     zsh -f zsh_completions.zsh COMPLETION_DIR LINE
emulate -L zsh
zmodload zsh/zpty || exit 2
completion_dir=$1 line=$2
scratch=$(mktemp -d) || exit 2
trap 'zpty -d shell 2>/dev/null; rm -rf $scratch' EXIT
matches=$scratch/matches

zpty shell zsh -f -i || exit 2
# No prompt, no listing or menu (the matches are recorded, not read off the screen); every
# call of compadd records, through -O, the matches it would add, and adds them.
zpty -w shell "PS1= PS2= RPS1=; unsetopt auto_list auto_menu list_beep beep
fpath=(${(q)completion_dir} \$fpath); autoload -Uz compinit; compinit -u -d $scratch/dump
compadd() {
  if (( \${@[(I)-[OAD]*]} )); then builtin compadd \"\$@\"; return; fi
  local -a __hits; builtin compadd -O __hits \"\$@\"
  (( \$#__hits )) && print -rl -- \$__hits >>${(q)matches}
  builtin compadd \"\$@\"
}
print -r -- READY >${(q)scratch}/ready"
# The line, a tab, then a command that says the completion has ended (the shell reads them
# in order).
wait_for() {
  local tries=0 chunk
  until [[ -e $1 ]]; do
    while zpty -rt shell chunk; do :; done
    (( ++tries > 600 )) && { print -u2 "zsh did not answer: $1"; exit 2 }
    sleep 0.05
  done
}
wait_for $scratch/ready
zpty -w -n shell "$line"$'\t'
zpty -w -n shell $'\C-e\C-u'
zpty -w shell "print -r -- DONE >${(q)scratch}/done"
wait_for $scratch/done
[[ -e $matches ]] && sort -u $matches
exit 0
