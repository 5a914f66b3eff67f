#include "offer/offer_document.h"
