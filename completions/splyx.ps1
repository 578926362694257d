# PowerShell completion for splyx (Windows PowerShell 5.1 and PowerShell 7): the long
# options, file names after the options that take a file, only folders after --include-dir,
# and the words that --diagnostics and --remap-columns take, as the next word and after "="
# alike; a format of --line-markers only after "=", the one way splyx reads it; after "--"
# every word is an input. Load it into each session, for example from your profile:
#
#     . C:\Tools\splyx\splyx.ps1

Register-ArgumentCompleter -Native -CommandName 'splyx', 'splyx.exe' -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)

    # Each option and what follows it: FILE, DIR, a choice of words split by "|", other text
    # that nothing completes, or nothing; after "=" alone where it begins with "=".
    $options = [ordered]@{
        '--output'         = 'FILE'
        '--include-dir'    = 'DIR'
        '--files-from'     = 'FILE'
        '--files0-from'    = 'FILE'
        '--define'         = 'NAME=TEXT'
        '--strip-bom'      = ''
        '--depfile'        = 'FILE'
        '--durable'        = ''
        '--if-changed'     = ''
        '--warnings'       = ''
        '--strict'         = ''
        '--check'          = ''
        '--trace'          = ''
        '--depfile-target' = 'NAME'
        '--diagnostics'    = 'text|gnu|json'
        '--source-map'     = 'FILE'
        '--line-markers'   = '=FORMAT'
        '--remap'          = 'FILE'
        '--remap-chain'    = ''
        '--remap-columns'  = 'bytes|characters|display'
        '--help'           = ''
        '--version'        = ''
    }

    # The names that begin with $value, for FILE (files and folders, so that one can walk
    # down to a file) or DIR (folders alone), each with $prefix before it. A name that
    # PowerShell quotes takes the prefix inside its quotes: '--output=C:\my files\out.txt'.
    $completePaths = {
        param($what, $prefix, $value)
        $found = [System.Management.Automation.CompletionCompleters]::CompleteFilename($value)
        foreach ($result in $found) {
            if ($what -eq 'DIR' -and $result.ResultType -ne 'ProviderContainer') {
                continue
            }
            $text = $result.CompletionText
            if ($text -match '^[''"]') {
                $text = $text.Substring(0, 1) + $prefix + $text.Substring(1)
            } else {
                $text = $prefix + $text
            }
            [System.Management.Automation.CompletionResult]::new(
                $text, $result.ListItemText, $result.ResultType, $result.ToolTip)
        }
    }

    # What may follow the option $name, which takes $what, beginning with $value.
    $completeValue = {
        param($name, $what, $prefix, $value)
        if ($what -eq 'FILE' -or $what -eq 'DIR') {
            & $completePaths $what $prefix $value
        } elseif ($what.Contains('|')) {
            foreach ($choice in $what.Split('|')) {
                if ($choice.StartsWith($value, [System.StringComparison]::Ordinal)) {
                    [System.Management.Automation.CompletionResult]::new(
                        $prefix + $choice, $choice, 'ParameterValue', "$name $choice")
                }
            }
        }
    }

    # The words before the one being completed, unquoted, without the command's name.
    $words = @(
        $commandAst.CommandElements |
            Where-Object { $_.Extent.EndOffset -lt $cursorPosition } |
            Select-Object -Skip 1 |
            ForEach-Object {
                if ($_ -is [System.Management.Automation.Language.StringConstantExpressionAst]) {
                    $_.Value
                } else {
                    $_.Extent.Text
                }
            })
    # Whether "--" ended the options, and the option, if any, whose value the next word is.
    $ended = $false
    $pending = $null
    foreach ($word in $words) {
        if ($pending) {
            $pending = $null
        } elseif (-not $ended) {
            if ($word -ceq '--') {
                $ended = $true
            } elseif ($options.Contains($word) -and $options[$word] -and
                      -not $options[$word].StartsWith('=')) {
                $pending = $word
            }
        }
    }

    $current = "$wordToComplete"
    if ($pending) {
        & $completeValue $pending $options[$pending] '' $current
    } elseif (-not $ended -and $current -match '^(--[^=]+)=(.*)$' -and
              $options.Contains($Matches[1])) {
        $name = $Matches[1]
        & $completeValue $name $options[$name] "$name=" $Matches[2]
    } elseif (-not $ended -and $current.StartsWith('-')) {
        foreach ($name in @($options.Keys) + '--') {
            if ($name.StartsWith($current, [System.StringComparison]::Ordinal)) {
                if ($name -ceq '--') {
                    $tip = '-- (the words after it are inputs)'
                } elseif ($options[$name].StartsWith('=')) {
                    $tip = "$name$($options[$name])"
                } else {
                    $tip = "$name $($options[$name])".Trim()
                }
                [System.Management.Automation.CompletionResult]::new(
                    $name, $name, 'ParameterName', $tip)
            }
        }
    } else {
        & $completePaths 'FILE' '' $current
    }
}
