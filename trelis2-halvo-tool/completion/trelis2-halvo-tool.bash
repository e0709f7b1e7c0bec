# Bash completion of trelis2-halvo-tool: its commands, subcommands and options, the values an
# option accepts, and file names where a command takes a file. What each command takes is read
# from the program's own help, so that a new command or option needs nothing here.

# Reads the help of the command named by the words of `path` (after the program's name) into
#   _trelis2_halvo_tool_options   every option's names;
#   _trelis2_halvo_tool_values    "NAME=KIND" for each option that takes a value: KIND is "files",
#                                 "none" (a number) or the words it accepts, comma-separated;
#   _trelis2_halvo_tool_commands  the subcommands;
#   _trelis2_halvo_tool_file      1 when a positional takes a file name (one without a type).
_trelis2_halvo_tool_read_help() {
  _trelis2_halvo_tool_options=() _trelis2_halvo_tool_values=() _trelis2_halvo_tool_commands=()
  _trelis2_halvo_tool_file=0
  local line section="" names rest value kind name
  local -a split
  while IFS= read -r line; do
    case $line in
      Positionals: | Options: | Subcommands:)
        section=$line
        continue
        ;;
      "   "* | "") continue ;; # a description on a line of its own
      "  "*) line=${line#  } ;;
      *)
        section=""
        continue
        ;;
    esac
    names=${line%% *}
    case $section in
      Options:)
        IFS=, read -ra split <<<"$names"
        _trelis2_halvo_tool_options+=("${split[@]}")
        rest=${line#"$names"}
        rest=${rest#"${rest%%[! ]*}"}
        [[ $rest == "<"* ]] || continue
        value=${rest%% *}
        kind=files
        case $value in
          *":{"*)
            kind=${value#*:\{}
            kind=${kind%\}}
            ;;
          *">:"*) kind=none ;;
        esac
        for name in "${split[@]}"; do _trelis2_halvo_tool_values+=("$name=$kind"); done
        ;;
      Subcommands:) _trelis2_halvo_tool_commands+=("$names") ;;
      Positionals:) [[ $line == *" :"* ]] || _trelis2_halvo_tool_file=1 ;;
    esac
  done < <("$program" "${path[@]}" --help 2>/dev/null)
}

# What the value of option $1 is (see _trelis2_halvo_tool_values); fails when it takes none.
_trelis2_halvo_tool_value_kind() {
  local entry
  for entry in "${_trelis2_halvo_tool_values[@]}"; do
    if [[ ${entry%%=*} == "$1" ]]; then
      printf '%s\n' "${entry#*=}"
      return 0
    fi
  done
  return 1
}

_trelis2_halvo_tool() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local program=${COMP_WORDS[0]} word kind command i helping=0
  local -a path=() words=()
  local -a _trelis2_halvo_tool_options _trelis2_halvo_tool_values _trelis2_halvo_tool_commands
  local _trelis2_halvo_tool_file
  _trelis2_halvo_tool_read_help
  # The command and its subcommands given so far; options and their values are passed over.
  # After `help`, the words name the command whose help is asked for.
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if ((helping)); then
      path+=("$word")
    elif [[ $word == -* ]]; then
      _trelis2_halvo_tool_value_kind "$word" >/dev/null && ((i++))
    else
      for command in "${_trelis2_halvo_tool_commands[@]}"; do
        [[ $word == "$command" ]] || continue
        if [[ $word == help ]]; then
          helping=1
        else
          path+=("$word")
          _trelis2_halvo_tool_read_help
        fi
        break
      done
    fi
  done

  if ((helping)); then
    _trelis2_halvo_tool_read_help
    for command in "${_trelis2_halvo_tool_commands[@]}"; do
      [[ $command == help ]] || words+=("$command")
    done
  elif ((COMP_CWORD > 1)) && kind=$(_trelis2_halvo_tool_value_kind "$prev"); then
    case $kind in
      files)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
      none) words=() ;;
      *) IFS=, read -ra words <<<"$kind" ;;
    esac
  elif [[ $cur == -* ]]; then
    words=("${_trelis2_halvo_tool_options[@]}")
  elif ((_trelis2_halvo_tool_file)); then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return
  else
    words=("${_trelis2_halvo_tool_commands[@]}")
  fi
  mapfile -t COMPREPLY < <(compgen -W "${words[*]}" -- "$cur")
}

complete -F _trelis2_halvo_tool trelis2-halvo-tool
