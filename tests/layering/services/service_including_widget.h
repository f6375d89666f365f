// A service that reaches into the UI kit: the layering check must reject it.
#include "widgets/snack_bar_host.h"
