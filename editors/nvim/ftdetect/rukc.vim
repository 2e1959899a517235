" .mod files that begin with MODULE (or a comment) are rukc's Oberon. Other
" languages use .mod too, and Neovim's own detection takes .mod for one of
" them: the file type is set over it.
autocmd BufRead,BufNewFile *.mod if getline(1) =~# '^\s*\(MODULE\>\|(\*\)' | set filetype=rukc | endif
