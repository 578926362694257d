# bash completion for splyx                                  -*- shell-script -*-

_splyx() {
    local cur prev words cword
    _init_completion -n = || return

    case $prev in
        --output | --files-from | --files0-from | --depfile | --source-map | --remap)
            _filedir
            return
            ;;
        --include-dir)
            _filedir -d
            return
            ;;
        --define | --depfile-target)
            return
            ;;
        --diagnostics)
            COMPREPLY=($(compgen -W 'text gnu json' -- "$cur"))
            return
            ;;
        --remap-columns)
            COMPREPLY=($(compgen -W 'bytes characters display' -- "$cur"))
            return
            ;;
    esac

    local word options_end=
    for word in "${words[@]:1:cword-1}"; do
        [[ $word == -- ]] && options_end=1
    done

    if [[ -z $options_end && $cur == --*=* ]]; then
        local option=${cur%%=*} value=${cur#*=}
        case $option in
            --output | --files-from | --files0-from | --depfile | --source-map | --remap)
                cur=$value
                _filedir
                ;;
            --include-dir)
                cur=$value
                _filedir -d
                ;;
            --diagnostics)
                COMPREPLY=($(compgen -W 'text gnu json' -- "$value"))
                ;;
            --remap-columns)
                COMPREPLY=($(compgen -W 'bytes characters display' -- "$value"))
                ;;
        esac
        return
    fi

    if [[ -z $options_end && $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--output --include-dir --files-from --files0-from --define
            --depfile --depfile-target --strip-bom --durable --if-changed --warnings --strict
            --check --trace --diagnostics= --source-map --line-markers --remap --remap-chain
            --remap-columns= --help --version
            --' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    _filedir
} &&
    complete -F _splyx splyx

# ex: filetype=sh
