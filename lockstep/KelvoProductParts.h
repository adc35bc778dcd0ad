#pragma once

// The complete types of Lockstep's plug-in, kernel and editor, for the framework's shell.
#include "CLockstepKernel.h"
#include "CLockstepEditor.h"
#include "CLockstepPlugin.h"
