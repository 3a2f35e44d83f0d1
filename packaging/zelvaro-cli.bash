# bash completion for zelvaro-cli

# The word being completed as the program will get it: quotes and backslashes taken away, so
# that compgen sees the name the user means. Leaves it in REPLY.
_zelvaro_cli_dequote()
{
    local word=$1 quote='' c i
    REPLY=
    for ((i = 0; i < ${#word}; i++)); do
        c=${word:i:1}
        if [[ $quote == "'" ]]; then
            if [[ $c == "'" ]]; then quote=; else REPLY+=$c; fi
        elif [[ $c == "\\" && ( -z $quote || ${word:i+1:1} == [\"\\\$\`] ) ]]; then
            i=$((i + 1))
            REPLY+=${word:i:1}
        elif [[ $c == "'" && -z $quote ]]; then
            quote="'"
        elif [[ $c == '"' ]]; then
            if [[ $quote == '"' ]]; then quote=; else quote='"'; fi
        else
            REPLY+=$c
        fi
    done
}

# Folders (-d) or files and folders (-f) for the current word, one a line: names with blanks or
# glob characters stay whole, and readline quotes them as it inserts them.
_zelvaro_cli_paths()
{
    compopt -o filenames 2>/dev/null
    _zelvaro_cli_dequote "$cur"
    mapfile -t COMPREPLY < <(compgen "$1" -- "$REPLY")
}

_zelvaro_cli()
{
    local cur prev REPLY
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    # --option=value: bash splits the word at the equals sign.
    if [[ $cur == = && $prev == --* ]]; then
        cur=
    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD-2]}
    fi

    case $prev in
    --templates | --content-blocks | --articles | --save-folder)
        _zelvaro_cli_paths -d
        return
        ;;
    --lines | --keywords | --data | --index-template | --report | --publish-key | --publish-ca)
        _zelvaro_cli_paths -f
        return
        ;;
    --page-type)
        mapfile -t COMPREPLY < <(compgen -W "php html htm" -- "$cur")
        return
        ;;
    --links)
        mapfile -t COMPREPLY < <(compgen -W "random" -- "$cur")
        return
        ;;
    --publish)
        COMPREPLY=($(compgen -W "sftp:// ftps:// ftp://" -- "$cur"))
        compopt -o nospace 2>/dev/null
        return
        ;;
    --header | --publisher-id | --keyword | --seed | --preview | --site-url | --accept-host-key | --similarity-limit)
        return
        ;;
    esac

    mapfile -t COMPREPLY < <(compgen -W "--help --version --templates --content-blocks --articles
        --lines --index-template --save-folder --header --publisher-id --page-type --links
        --keyword --keywords --data --load-settings --save-settings --show-settings --seed --quiet
        --check --preview --site-url --link-all --keep-unchanged --report --spin --similarity-limit
        --publish --publish-only --publish-delete --publish-full --accept-host-key --publish-key --publish-ca" \
        -- "$cur")
}
complete -F _zelvaro_cli zelvaro-cli
