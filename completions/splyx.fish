# fish completion for splyx

complete -c splyx -l output -r -F -d 'Write the output to FILE, as >FILE does'
# The folders that complete the value of --include-dir, given as the next word or after "=":
# fish puts "--include-dir=" before each value itself, so the folders must be completed from
# what follows the "=" (from the whole word, fish offered "--include-dir=--include-dir=dir/").
function __splyx_complete_include_dir
    set -l token (commandline -ct)
    __fish_complete_directories (string replace -r -- '^--include-dir=' '' "$token")
end

complete -c splyx -l include-dir -x -a '(__splyx_complete_include_dir)' -d 'Look in DIR for included files'
complete -c splyx -l files-from -r -F -d 'Read input names from FILE, one a line'
complete -c splyx -l files0-from -r -F -d 'Read input names from FILE, separated by NUL bytes'
complete -c splyx -l define -x -d 'Define a macro: NAME=TEXT'
complete -c splyx -l depfile -r -F -d 'Write the dependencies of the output for make or ninja'
complete -c splyx -l strip-bom -d 'Drop UTF-8 byte order marks of included and later inputs'
complete -c splyx -l durable -d 'Put the output and the dependency file on storage before the end'
complete -c splyx -l if-changed -d 'Leave an output that would get the bytes it holds as it is'
complete -c splyx -l help -d 'Print the usage, the options and the exit status'
complete -c splyx -l version -d 'Print the version'
