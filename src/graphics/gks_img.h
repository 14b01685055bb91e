// graphics/gks_img: module interface (filled in as the module lands).
#pragma once

