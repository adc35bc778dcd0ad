#pragma once

// The complete types of Deckhand's plug-in, kernel and editor, for the framework's shell.
#include "CDeckhandKernel.h"
#include "CDeckhandEditor.h"
#include "CDeckhandPlugin.h"
