-- wrk script for bench/serve_junk.sh: POST /quote with a body of
-- $FRAMECALC_JUNK_BYTES bytes of junk (not JSON), the same every time.
local junk

function init(args)
    local size = tonumber(os.getenv("FRAMECALC_JUNK_BYTES") or "1048576")
    local piece = {}
    for i = 1, 4096 do
        piece[i] = string.char(33 + (i * 7919) % 90)
    end
    local body = string.rep(table.concat(piece), math.floor(size / 4096)) .. string.rep("x", size % 4096)
    junk = wrk.format("POST", "/quote", nil, body)
end

function request()
    return junk
end
