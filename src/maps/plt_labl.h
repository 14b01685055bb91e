// maps/plt_labl: module interface (filled in as the module lands).
#pragma once

