#!/usr/bin/env bash
# The bash completion of tquillot2 as the build made it: each line of the table below is a command
# line being typed (the last word is the one completed; "=" splits "--image=" as bash does) and
# the words the completion must offer, in order. Usage: CompletionTest.sh COMPLETION-FILE
set -u
source "$1" || exit 1

T=$(mktemp -d) || exit 1
trap 'rm -rf "$T"' EXIT
cd "$T" && mkdir sub && touch pic.png 'my picture.png' notes.txt || exit 1

failed=0
check() {
  local expected=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tquillot2
  local got= word
  for word in "${COMPREPLY[@]}"; do got+="$word,"; done
  if [[ $got != "$expected" ]]; then
    echo "FAILED: '$*' offered '$got', expected '$expected'"
    failed=1
  fi
}

check 'init,status,set,login,post,thread,delete,edit,whoami,logout,accounts,completion,help,' tquillot2 ''
check 'status,' tquillot2 st
check 'status,' tquillot2 --dir sub --json st
check 'v1,v2,' tquillot2 login ''
check 'v1,v2,all,' tquillot2 logout ''
check 'bash,zsh,' tquillot2 completion ''
check '--account,--api-host,--alt,' tquillot2 post --a
check '--online,' tquillot2 status --on
check '--paste,' tquillot2 login v2 --pa
check '' tquillot2 --account ''
check 'client-id,client-secret,' tquillot2 set cl
check 'post,' tquillot2 help po
check '' tquillot2 status ''
check '' tquillot2 login v2 ''
check '--image,' tquillot2 post --im
check '--scopes,' tquillot2 login v2 --sc
check '' tquillot2 status --im
check '--wait,--web-host,' tquillot2 --w
check 'pic.png,' tquillot2 post hi --image p
check 'my picture.png,' tquillot2 post hi --image m
check 'pic.png,' tquillot2 post --image = p
check 'pic.png,' tquillot2 post '' --media pic.png --alt chart --media p
check '--media,' tquillot2 post --me
check 'notes.txt,' tquillot2 post --file n
check 'sub,' tquillot2 --dir s
check '' tquillot2 --wait ''
check 'v1,v2,' tquillot2 --dir sub login ''
check 'v1,v2,' tquillot2 --dir = sub login ''
check '' tquillot2 post -- --im

exit $failed
