#include "offer/offer.h"
