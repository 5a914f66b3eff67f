// Built, not run, by the protocol.json_key_misuse_* tests. A literal key is
// written as it stands, so one that would need an escape must not build:
// it would make the answer's JSON invalid. Without a misuse it builds.
#include <string>

#include "protocol/json_writer.h"

namespace framecalc::jsonl {

void WriteOne(std::string& out) {
    JsonWriter json(out);
    json.Open('{');
#if FRAMECALC_MISUSE == 1
    json.String("Unit\"Price", "1");  // a quote ends the key early
#elif FRAMECALC_MISUSE == 2
    json.String("Unit\\Price", "1");  // a backslash starts an escape
#elif FRAMECALC_MISUSE == 3
    json.String("Unit\nPrice", "1");  // a control character is no JSON
#else
    json.String("UnitPrice", "1");
    json.String(JsonKey::Text("Unit\"Price"), "1");  // escaped: a key made at run time
#endif
    json.Close('}');
}

}  // namespace framecalc::jsonl
