// Boost.URL's compiled part, as far as the service uses it: Debian's Boost
// ships its headers only, and the whole library (boost/url/src.hpp) would
// add its URL parsers to every program, 0.2 MB (5 MB under the sanitizers)
// for the percent-decoding of one query value.
#include <boost/url.hpp>

// Its sources, which expect its headers before them.
#include <boost/url/detail/impl/decode.ipp>
#include <boost/url/detail/impl/except.ipp>
#include <boost/url/grammar/impl/error.ipp>
#include <boost/url/impl/error.ipp>
#include <boost/url/impl/pct_string_view.ipp>
