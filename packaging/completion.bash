# Bash completion of the four tiledemo programs: their options, tiledemo-assets' commands and
# each command's options (asked of tiledemo-assets itself), and folders or files where an
# argument names one. Installed once for
# each program, since bash-completion loads a file by the name of the command being completed.

# Sets COMPREPLY to the words of $2 that begin with $1.
_tiledemo_words() {
  mapfile -t COMPREPLY < <(compgen -W "$2" -- "$1")
}

# Sets COMPREPLY to the folders (with $2 = -d) or files beginning with $1.
_tiledemo_paths() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen "${2:--f}" -- "$1")
}

# Whether an earlier word of the line is "--", after which every word is an operand.
_tiledemo_after_dashes() {
  local i
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && return 0
  done
  return 1
}

_tiledemo() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  if ! _tiledemo_after_dashes; then
    case $prev in
      --map | --tiles) _tiledemo_paths "$cur"; return ;;
      --grass | --water) COMPREPLY=(); return ;;
    esac
    if [[ $cur == -* ]]; then
      _tiledemo_words "$cur" "--fullscreen --watch --map --grass --water --tiles -h --help -V
        --version --"
      return
    fi
  fi
  _tiledemo_paths "$cur" -d
}

_tiledemo_replay() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  if ! _tiledemo_after_dashes; then
    case $prev in
      --map-out | --record) _tiledemo_paths "$cur"; return ;;
      --record-rate | --dos-version | --free-memory) COMPREPLY=(); return ;;
    esac
    if [[ $cur == -* ]]; then
      _tiledemo_words "$cur" "--map-out --record --record-rate --console --dos-version
        --free-memory --no-vga --watch -h --help -V --version --"
      return
    fi
  fi
  _tiledemo_paths "$cur"
}

_tiledemo_gfx_demo() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  if [[ $cur == -* ]] && ! _tiledemo_after_dashes; then
    _tiledemo_words "$cur" "-h --help -V --version --"
  else
    _tiledemo_paths "$cur"
  fi
}

# tiledemo-assets' commands, and a command's options, as the program itself lists them: the
# commands from its --help, the options from the command's usage line.
_tiledemo_assets_commands() {
  "$1" --help 2>/dev/null | sed -n -E 's/^  ([a-z][a-z0-9]+)( .*)?$/\1/p'
}
_tiledemo_assets_options() {
  "$1" "$2" --help 2>/dev/null | head -n 1 | grep -o -E -- '--[a-z][a-z-]*' | sort -u
}

_tiledemo_assets() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local program=${COMP_WORDS[0]}
  if ((COMP_CWORD == 1)); then
    _tiledemo_words "$cur" "$(_tiledemo_assets_commands "$program") -h --help -V --version"
    return
  fi
  local command=${COMP_WORDS[1]}
  _tiledemo_assets_commands "$program" | grep -q -x -F -- "$command" || { COMPREPLY=(); return; }
  if ! _tiledemo_after_dashes; then
    # What an option's value names: a folder, a number, or else a file.
    case $prev in
      --tiles) _tiledemo_paths "$cur" -d; return ;;
      --scale | --grass | --water) COMPREPLY=(); return ;;
      --*)
        if _tiledemo_assets_options "$program" "$command" | grep -q -x -F -- "$prev" &&
          "$program" "$command" --help 2>/dev/null | head -n 1 | grep -q -E -- "\[$prev [A-Z]"; then
          _tiledemo_paths "$cur"
          return
        fi
        ;;
    esac
    if [[ $cur == -* ]]; then
      _tiledemo_words "$cur" "$(_tiledemo_assets_options "$program" "$command") -h --help -V --version --"
      return
    fi
  fi
  if [[ $command == check ]]; then
    _tiledemo_paths "$cur" -d
  else
    _tiledemo_paths "$cur"
  fi
}

complete -F _tiledemo tiledemo
complete -F _tiledemo_replay tiledemo-replay
complete -F _tiledemo_gfx_demo tiledemo-gfx-demo
complete -F _tiledemo_assets tiledemo-assets
