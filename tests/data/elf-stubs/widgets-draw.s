@ Import stub for WidgetDraw: calls through the address slot the loader fills.
@ The symbol table carries the description: the marker, the imported
@ name, then the DLL name with the ordinal in hexadecimal at its end.
	.syntax	unified
	.arm
	.text
	.globl	"theImportedSymbol"
	.globl	"WidgetDraw"
	.globl	"#<DLL>widgets.dll:1c"
	.type	"WidgetDraw", %function
"theImportedSymbol":
"WidgetDraw":
	ldr	ip, 1f
	ldr	pc, [ip]
1:	.word	"#<DLL>widgets.dll:1c"
	.size	"WidgetDraw", . - "WidgetDraw"

	.data
	.align	2
"#<DLL>widgets.dll:1c":
	.word	0
