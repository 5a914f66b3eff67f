-- wrk script for bench/orders_throughput.sh: POSTs the same order again and
-- again, each from its own client address (X-Forwarded-For, believed from
-- the loopback proxy) so that per_client never refuses one.
local body = '{"Lines":[{"tab":"frame","WidthText":"600","HeightText":"400",' ..
    '"QuantityText":"10","FrameMaterial":"Silver"},{"tab":"pocket","QuantityText":"3"}],' ..
    '"Customer":{"Name":"Анна Петрова","Phone":"+7 900 000-00-00",' ..
    '"Email":"anna@example.org","Comment":"к 1 сентября"},"Website":""}'
local sent = 0
local thread_id = 0
local threads = 0

function setup(thread)
    threads = threads + 1
    thread:set("thread_id", threads)
end

function request()
    sent = sent + 1
    local n = thread_id * 1000003 + sent
    local address = string.format("10.%d.%d.%d", math.floor(n / 65536) % 256,
        math.floor(n / 256) % 256, n % 256)
    return wrk.format("POST", "/orders",
        { ["Content-Type"] = "application/json", ["X-Forwarded-For"] = address }, body)
end

function done(summary, latency, requests)
    io.write(string.format("RESULT status_errors=%d p50_us=%d p99_us=%d\n",
        summary.errors.status, latency:percentile(50), latency:percentile(99)))
end
