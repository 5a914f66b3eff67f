// Boost.URL's compiled part: Debian's Boost ships its headers only.
#include <boost/url/src.hpp>
