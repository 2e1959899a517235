-- Starts `rukc --lsp` for every buffer of file type rukc (Neovim 0.7 and
-- later). Set vim.g.rukc_path to the program when it is not on PATH.
local group = vim.api.nvim_create_augroup('rukc_lsp', { clear = true })
vim.api.nvim_create_autocmd('FileType', {
  group = group,
  pattern = 'rukc',
  callback = function(args)
    local file = vim.api.nvim_buf_get_name(args.buf)
    local id = vim.lsp.start_client({
      name = 'rukc',
      cmd = { vim.g.rukc_path or 'rukc', '--lsp' },
      root_dir = vim.fn.fnamemodify(file, ':p:h'),
    })
    if id then vim.lsp.buf_attach_client(args.buf, id) end
  end,
})
