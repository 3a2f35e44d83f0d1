#!/usr/bin/env bash
# Drives the bash completion of zelvaro-cli as bash does on Tab (COMP_WORDS, COMP_CWORD, then
# the completion function) in a folder of names with blanks, as the shipped Presets folders
# have, and compares what it offers. Usage: tst_completion.sh COMPLETION-FILE ZELVARO-CLI
set -u
completion=$(realpath "$1")
program=$(realpath "$2")
failures=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir -p "Presets/Default template" "Presets/Index template" "Presets/Sample content blocks" \
    "Presets/City pages" "Presets/a [b] *"
touch "Presets/sample lines of text.txt" "Presets/Index template/index template.htm" \
    "Presets/it's here.txt"

# The offers for the words of a command line whose last word is being completed, one a line.
offers()
{
    bash --norc --noprofile -c '
        source "$1"
        shift
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="${COMP_WORDS[*]}"
        COMP_POINT=${#COMP_LINE}
        _zelvaro_cli
        printf "%s\n" "${COMPREPLY[@]}"
    ' completion "$completion" zelvaro-cli "$@" | LC_ALL=C sort
}

# expect NAME EXPECTED WORD...: the offers for the words are the lines of EXPECTED.
expect()
{
    local name=$1 expected=$2 found
    shift 2
    found=$(offers "$@")
    if [[ $found != "$expected" ]]; then
        printf 'FAIL: %s\n  words:    %s\n  expected: %q\n  found:    %q\n' \
            "$name" "$*" "$expected" "$found"
        failures=$((failures + 1))
    else
        printf 'PASS: %s\n' "$name"
    fi
}

folders=$'Presets/City pages\nPresets/Default template\nPresets/Index template\nPresets/Sample content blocks\nPresets/a [b] *'
expect "every folder of Presets, each name with its blanks whole" \
    "$folders" --templates Presets/
expect "a folder begun without quotes" "Presets/Default template" --save-folder Presets/Def
expect "a blank typed with a backslash" "Presets/Default template" --articles 'Presets/Default\ t'
expect "a name begun with a double quote" "Presets/Index template" --templates '"Presets/Ind'
expect "a name begun with a single quote" "Presets/Sample content blocks" \
    --content-blocks "'Presets/Sam"
expect "glob characters in a folder's name are taken as they are" "Presets/a [b] *" \
    --save-folder 'Presets/a\ \[b'
expect "files and folders for a file option" \
    "$folders"$'\nPresets/it\'s here.txt\nPresets/sample lines of text.txt' --data Presets/
expect "a file inside a folder with a blank" "Presets/Index template/index template.htm" \
    --index-template 'Presets/Index template/'
expect "a single quote inside a name typed with a backslash" "Presets/it's here.txt" \
    --keywords "Presets/it\\'s"
expect "a value after an equals sign" "Presets/Default template" --templates = Presets/Def
expect "just after the equals sign: the folders here" "Presets" --templates =
expect "the page types" $'htm\nhtml' --page-type ht
expect "no offers for a keyword" "" --keyword blu
expect "an option by its start" $'--index-template' --ind
expect "options starting alike" $'--keyword\n--keywords' --keyw

# Every option the program's help lists is offered, and no other.
listed=$("$program" --help | grep -oE '^  (-[A-Za-z0-9], )?--[A-Za-z0-9-]+' \
    | sed 's/.*--/--/' | LC_ALL=C sort)
if [[ $listed != *--templates* ]]; then
    echo "FAIL: the help of $program lists no options"
    failures=$((failures + 1))
fi
expect "every option of the help, and no other" "$listed" --

registered=$(bash --norc --noprofile -c 'source "$1"; complete -p zelvaro-cli' completion \
    "$completion")
if [[ $registered == "complete -F _zelvaro_cli zelvaro-cli" ]]; then
    echo "PASS: the function is registered for zelvaro-cli"
else
    echo "FAIL: registered as: $registered"
    failures=$((failures + 1))
fi

if ((failures > 0)); then
    echo "$failures failed"
    exit 1
fi
