// The subject: a passive target the left vector can grab, carry and throw.
#pragma once

namespace kestrane {

struct World;
class tsubject;

void updateSubject(World& w, tsubject& subject);

}  // namespace kestrane
