// The public headers compile on their own, in C++ and together.
#include "lumvo_image_util.h"
#include "lumvo_jpeg_decoder.h"

#include <gtest/gtest.h>

TEST(PublicHeaders, CompileTogether) { SUCCEED(); }
