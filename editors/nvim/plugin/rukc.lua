-- Starts `rukc --lsp` for buffers of file type rukc (Neovim 0.7 and
-- later): one server for each folder, shared by its buffers. Set
-- vim.g.rukc_path to the program when it is not on PATH.
local clients = {}  -- folder -> client id
local group = vim.api.nvim_create_augroup('rukc_lsp', { clear = true })
vim.api.nvim_create_autocmd('FileType', {
  group = group,
  pattern = 'rukc',
  callback = function(args)
    -- FileType comes again whenever the file type is set again (Neovim's
    -- own .mod detection, then ours): one client per buffer.
    for _, c in pairs(vim.lsp.buf_get_clients(args.buf)) do
      if c.name == 'rukc' then return end
    end
    local dir = vim.fn.fnamemodify(vim.api.nvim_buf_get_name(args.buf), ':p:h')
    local id = clients[dir]
    if not id or not vim.lsp.get_client_by_id(id) then
      id = vim.lsp.start_client({
        name = 'rukc',
        -- vim.g.rukc_level = 1: modules are compiled at language level 1 (-lx1).
        cmd = vim.g.rukc_level == 1 and { vim.g.rukc_path or 'rukc', '--lsp', '-lx1' }
          or { vim.g.rukc_path or 'rukc', '--lsp' },
        root_dir = dir,
      })
      clients[dir] = id
    end
    if id then vim.lsp.buf_attach_client(args.buf, id) end
  end,
})
