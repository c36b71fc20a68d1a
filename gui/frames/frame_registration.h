// The module frames of this folder enter the core's frame-class table by class name. The
// program's link runs it at start; tests call it after clearing the table.
#pragma once

void RegisterModuleFrames();
