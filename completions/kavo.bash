# bash completion for kavo
_kavo() {
    local cur prev words cword
    _init_completion || return
    local commands="formats info load convert check dump replay samples help"
    if [ "$cword" -eq 1 ]; then
        COMPREPLY=($(compgen -W "$commands --version --help" -- "$cur"))
        return
    fi
    local command=${words[1]}
    case $prev in
        --to) COMPREPLY=($(compgen -W "emf wmf apm" -- "$cur")); return ;;
        -o | --output-dir) _filedir -d; return ;;
        --dpi | -j | --jobs) return ;;
    esac
    if [[ $cur == --*=* ]]; then
        case ${cur%%=*} in
            --to) COMPREPLY=($(compgen -W "emf wmf apm" -- "${cur#*=}")); return ;;
        esac
    fi
    if [[ $cur == -* ]]; then
        local options="--help"
        case $command in
            info | load) options+=" --json --dpi" ;;
            check | dump | formats) options+=" --json" ;;
            convert) options+=" --to --dpi -o --output-dir -j --jobs" ;;
            replay) options+=" --loader" ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    case $command in
        help) COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
        samples) _filedir -d ;;
        formats) ;;
        *) _filedir ;;
    esac
}
complete -F _kavo kavo
