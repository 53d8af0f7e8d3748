/*
 * Gives World its default constructor and destructor outside the class.
 */
#include "app/world.h"

#include "audio/udxaudio.h"

namespace kestrane {

World::World() = default;
World::~World() = default;

}  // namespace kestrane
