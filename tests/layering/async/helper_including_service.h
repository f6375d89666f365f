// An asynchrony helper that reaches into the services: the layering check must reject it.
#include "services/log_service.h"
