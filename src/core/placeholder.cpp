// Placeholder so the core library has a source until its modules land.
