#include "engine/run_controller.h"
