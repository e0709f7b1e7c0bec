# Bash completion of trelis2-halvo-tool: its commands, subcommands and options, the values of
# `config set`, and file names where a command takes a file.

# Whether option $3 of command $1 (subcommand $2) takes a value in the next word.
_trelis2_halvo_tool_takes_value() {
  case "$1 $3" in
    "merge -b" | "merge --base-on" | "merge -a" | "merge --add" | "merge -o" | "merge --output") ;;
    "sync -p" | "check -b" | "check --base-on" | "merge --wait" | "sync --wait") ;;
    "history -n" | "history --count") ;;
    "config --initialized" | "config --sync-trelis-utils" | "config --box-enabled")
      [[ $2 == set ]] ;;
    *) return 1 ;;
  esac
}

_trelis2_halvo_tool() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local command="" sub="" word i
  # The command and subcommand given so far; options and their values are passed over.
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $word == -* ]]; then
      _trelis2_halvo_tool_takes_value "$command" "$sub" "$word" && ((i++))
    elif [[ -z $command ]]; then
      command=$word
    elif [[ -z $sub ]]; then
      sub=$word
    fi
  done

  if ((COMP_CWORD > 1)) && _trelis2_halvo_tool_takes_value "$command" "$sub" "$prev"; then
    if [[ $prev == --wait ]]; then
      COMPREPLY=() # a number of seconds
    elif [[ $command == config ]]; then
      mapfile -t COMPREPLY < <(compgen -W "true false" -- "$cur")
    elif [[ $command == history ]]; then
      COMPREPLY=()
    else
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
    return
  fi

  local words
  if [[ $cur == -* ]]; then
    case "$command $sub" in
      " ") words="-h --help --version" ;;
      "config get") words="--initialized --sync-trelis-utils --box-enabled --json -h --help" ;;
      "config set")
        words="--initialized --sync-trelis-utils --box-enabled -v --verbose -n --dry-run -h --help"
        ;;
      "merge "*)
        words="-b --base-on -a --add -o --output -v --verbose -n --dry-run --strict --json --wait -h --help"
        ;;
      "sync ") words="-a -p -v --verbose -n --dry-run --json --wait -h --help" ;;
      "sync all" | "sync path") words="-v --verbose -n --dry-run --json --wait -h --help" ;;
      "status "*) words="--json -q --quiet -h --help" ;;
      "check "*) words="-b --base-on --strict --json -h --help" ;;
      "history ") words="--json -n --count -h --help" ;;
      "history show") words="--json -h --help" ;;
      "rollback "*) words="-v --verbose -n --dry-run -h --help" ;;
      *) words="-h --help" ;;
    esac
  else
    case "$command $sub" in
      " " | "help ") words="config merge sync status check history rollback help" ;;
      "history ") words="show" ;;
      "config " | "help config") words="get set help" ;;
      "config help") words="get set" ;;
      "sync " | "help sync") words="all path help" ;;
      "sync help") words="all path" ;;
      "check " | "sync path")
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
      *) words="" ;;
    esac
  fi
  mapfile -t COMPREPLY < <(compgen -W "$words" -- "$cur")
}

complete -F _trelis2_halvo_tool trelis2-halvo-tool
