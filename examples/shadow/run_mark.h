#error "a header of the consumer's own stood in for one of the runtime's"
