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
complete -c splyx -l depfile-target -x -d 'Name the target of the dependency file\'s rule'
complete -c splyx -l warnings -d 'Warn of directives written back as text and near misses'
complete -c splyx -l strict -d 'Warn, and end with status 1 when a warning was given'
complete -c splyx -l check -d 'Carry out the run, but create or change no output'
complete -c splyx -l trace -d 'Tell each file opened, its path and how it was found'
complete -c splyx -l diagnostics -x -a 'text gnu json' -d 'Write the messages as text, as compilers do or as JSON'
complete -c splyx -l source-map -r -F -d 'Write where each piece of the output came from, as a source map'
complete -c splyx -l line-markers -d 'Mark output lines that do not go on from the line before'
complete -c splyx -l remap -r -F -d 'Rewrite the places in a tool\'s messages by a source map'
complete -c splyx -l remap-chain -d 'With --remap, add how each text was reached'
complete -c splyx -l remap-columns -x -a 'bytes characters display' -d 'With --remap, how the tool counts columns'
complete -c splyx -l help -d 'Print the usage, the options and the exit status'
complete -c splyx -l version -d 'Print the version'
