# Bash completion of the four tiledemo programs: their options, tiledemo-assets' commands and
# each command's options, and folders or files where an argument names one. Installed once for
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

_tiledemo_assets() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  if ((COMP_CWORD == 1)); then
    _tiledemo_words "$cur" "png2nen nen2png csv2map map2csv tmx2map map2tmx check
      -h --help -V --version"
    return
  fi
  local options
  case ${COMP_WORDS[1]} in
    png2nen) options="--preview" ;;
    nen2png) options="--scale" ;;
    csv2map) options="--tiled --codes" ;;
    tmx2map) options="--grass --water" ;;
    map2tmx) options="--tiles" ;;
    map2csv | check) options="" ;;
    *) COMPREPLY=(); return ;;
  esac
  if ! _tiledemo_after_dashes; then
    case $prev in
      --preview) _tiledemo_paths "$cur"; return ;;
      --tiles) _tiledemo_paths "$cur" -d; return ;;
      --scale | --grass | --water) COMPREPLY=(); return ;;
    esac
    if [[ $cur == -* ]]; then
      _tiledemo_words "$cur" "$options -h --help -V --version --"
      return
    fi
  fi
  if [[ ${COMP_WORDS[1]} == check ]]; then
    _tiledemo_paths "$cur" -d
  else
    _tiledemo_paths "$cur"
  fi
}

complete -F _tiledemo tiledemo
complete -F _tiledemo_replay tiledemo-replay
complete -F _tiledemo_gfx_demo tiledemo-gfx-demo
complete -F _tiledemo_assets tiledemo-assets
