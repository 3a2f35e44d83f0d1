# bash completion for zelvaro-cli

_zelvaro_cli()
{
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}

    case $prev in
    --templates | --content-blocks | --articles | --save-folder)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$cur"))
        return
        ;;
    --lines | --keywords | --data | --index-template | --report)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
        return
        ;;
    --page-type)
        COMPREPLY=($(compgen -W "php html htm" -- "$cur"))
        return
        ;;
    --links)
        COMPREPLY=($(compgen -W "random" -- "$cur"))
        return
        ;;
    --header | --publisher-id | --keyword | --seed | --preview | --site-url)
        return
        ;;
    esac

    COMPREPLY=($(compgen -W "--help --version --templates --content-blocks --articles --lines
        --index-template --save-folder --header --publisher-id --page-type --links --keyword
        --keywords --data --load-settings --save-settings --show-settings --seed --quiet --check
        --preview --site-url --link-all --keep-unchanged --report" -- "$cur"))
}
complete -F _zelvaro_cli zelvaro-cli
