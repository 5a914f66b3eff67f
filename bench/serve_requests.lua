-- wrk script for bench/serve_throughput.sh: POSTs the request lines of the
-- file $FRAMECALC_REQUESTS in turn, $FRAMECALC_BATCH lines per request (1:
-- POST /quote with one object, more: POST /quotes with JSON Lines). The
-- requests are formatted once, before the run.
local requests = {}
local next_request = 0

function init(args)
    local batch = tonumber(os.getenv("FRAMECALC_BATCH") or "1")
    local path = batch == 1 and "/quote" or "/quotes"
    local lines = {}
    for line in io.lines(os.getenv("FRAMECALC_REQUESTS")) do
        lines[#lines + 1] = line
        if #lines == batch then
            local body = batch == 1 and lines[1] or table.concat(lines, "\n") .. "\n"
            requests[#requests + 1] = wrk.format("POST", path, nil, body)
            lines = {}
        end
    end
    -- Each thread starts at its own place in the file.
    next_request = math.random(#requests) - 1
end

function request()
    next_request = next_request % #requests + 1
    return requests[next_request]
end
