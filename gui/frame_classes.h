// Every frame folder's classes enter the core's frame-class table here, one call per folder.
// The program links this as objects, so the table is filled before main; tests call it again
// after clearing the table.
#pragma once

void RegisterAllFrameClasses();
