// maps/wx_symb: module interface (filled in as the module lands).
#pragma once

